// velquin-cpu-time PID: the CPU time the process has used, all its threads,
// those already ended included, in microseconds. /proc/PID/stat gives user
// and system time each rounded down to a clock tick, which takes up to two
// ticks off a start that only lasts a few.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: velquin-cpu-time PID\n", stderr);
        return 2;
    }
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(argv[1], &end, 10);
    if (errno != 0 || end == argv[1] || *end != '\0' || pid <= 0) {
        std::fputs("velquin-cpu-time: not a process id\n", stderr);
        return 2;
    }
    clockid_t clock;
    timespec t{};
    // clock_getcpuclockid gives its error back; clock_gettime sets errno.
    int error = clock_getcpuclockid(pid_t(pid), &clock);
    if (error == 0 && clock_gettime(clock, &t) != 0) error = errno;
    if (error != 0) {
        std::fprintf(stderr, "velquin-cpu-time: %s\n", std::strerror(error));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000);
    return 0;
}
