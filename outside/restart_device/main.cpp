// The device restart utility, run as JQX_RestartDevice.exe. Its parameters
// are one text in two pairs of double quotes:
//   ""-D 0xVVVV 0xPPPP""   disable the present devices of that vendor and product
//   ""-E 0xVVVV 0xPPPP""   enable them
//   ""-R 0xVVVV 0xPPPP""   restart them (disable, then enable)
//   ""-U 0xVVVV 0xPPPP "INF"""   install the filter driver from the INF file:
//                          add "Kavex" to the devices' lower filters, restart
//   ""-M 0xVVVV 0xPPPP "INF"""   remove the filter driver: take "Kavex" out
// Exit 0 done; 2 a bad command line; 3 the INF file is missing; 4 a device of
// that vendor and product is known but not connected, so -D, -E or -R left it
// as it was (a device can be enabled only while it is plugged in); 5 the
// device tree did not take a device's new state (the registry held or its
// disk full), so that device is as it was. A running program hears a
// disable as the device's removal and an enable as its arrival. Every run
// leaves "JQX_RestartDevice <parameters> -> <exit>" in
// <root>/sim/restart_device.log.
#include <string>
#include <vector>

#include "outside/common/record.h"
#include "platform/cli/usage.h"
#include "platform/win/files.h"
#include "platform/win/setupapi.h"
#include "platform/win/text.h"

namespace {

constexpr char16_t kFilter[] = u"Kavex";

struct Request {
    char16_t command = 0;
    WORD vendorId = 0, productId = 0;
    std::u16string inf;
};

bool ParseId(const std::u16string& text, WORD& id) {
    if (text.size() != 6 || text[0] != u'0' || text[1] != u'x') return false;
    const auto value = win::ParseInteger(std::u16string_view(text).substr(2), 16);
    if (!value || *value < 0 || *value > 0xFFFF) return false;
    id = WORD(*value);
    return true;
}

bool Parse(std::u16string text, Request& request) {
    if (text.size() < 4 || text.compare(0, 2, u"\"\"") != 0 || text.compare(text.size() - 2, 2, u"\"\"") != 0)
        return false;
    text = text.substr(2, text.size() - 4);
    if (text.size() < 2 || text[0] != u'-') return false;
    request.command = text[1];
    const bool withFile = request.command == u'U' || request.command == u'M';
    if (!withFile && request.command != u'D' && request.command != u'E' && request.command != u'R') return false;
    std::u16string rest = text.substr(2);
    if (withFile) {
        // " 0xVVVV 0xPPPP "path"": the path's own quotes, the last of which
        // stands before the outer pair.
        const std::size_t open = rest.find(u'"');
        if (open == std::u16string::npos || rest.back() != u'"' || rest.size() < open + 2) return false;
        request.inf = rest.substr(open + 1, rest.size() - open - 2);
        rest = rest.substr(0, open);
        if (request.inf.empty() || request.inf.find(u'"') != std::u16string::npos) return false;
    }
    const std::u16string expected = withFile ? u" 0x0000 0x0000 " : u" 0x0000 0x0000";
    if (rest.size() != expected.size() || rest[0] != u' ' || rest[7] != u' ') return false;
    if (withFile && rest.back() != u' ') return false;
    return ParseId(rest.substr(1, 6), request.vendorId) && ParseId(rest.substr(8, 6), request.productId);
}

bool ForDevice(const std::vector<std::u16string>& ids, const Request& r) {
    const std::u16string wanted = win::Format(u"VID_%.4X&PID_%.4X", unsigned(r.vendorId), unsigned(r.productId));
    for (const auto& id : ids)
        if (win::ToUpperAscii(id).find(wanted) != std::u16string::npos) return true;
    return false;
}

// False when the device tree did not take the change in either scope.
bool Change(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD change) {
    bool taken = true;
    for (DWORD scope : {DWORD(DICS_FLAG_GLOBAL), DWORD(DICS_FLAG_CONFIGSPECIFIC)}) {
        SP_PROPCHANGE_PARAMS params{};
        params.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
        params.ClassInstallHeader.InstallFunction = DIF_PROPERTYCHANGE;
        params.StateChange = change;
        params.Scope = scope;
        taken = SetupDiSetClassInstallParamsW(set, device, &params.ClassInstallHeader, sizeof(params)) &&
                SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, set, device) && taken;
    }
    return taken;
}

void SetFilter(HDEVINFO set, SP_DEVINFO_DATA* device, const std::u16string& instance, bool present) {
    std::vector<std::u16string> filters;
    win::ReadSetupDeviceList(instance, u"LowerFilters", filters);
    std::vector<std::u16string> kept;
    for (const auto& f : filters)
        if (!win::EqualsNoCase(f, kFilter)) kept.push_back(f);
    if (present) kept.push_back(kFilter);
    std::u16string text;
    for (const auto& f : kept) text += f + u'\0';
    text.push_back(u'\0');
    if (kept.empty()) SetupDiSetDeviceRegistryPropertyW(set, device, SPDRP_LOWERFILTERS, nullptr, 0);
    else
        SetupDiSetDeviceRegistryPropertyW(set, device, SPDRP_LOWERFILTERS, reinterpret_cast<const BYTE*>(text.data()),
                                          DWORD(text.size() * 2));
}

int Run(const Request& r) {
    if ((r.command == u'U' || r.command == u'M') && !FileExists(r.inf)) return 3;
    const bool filterChange = r.command == u'U' || r.command == u'M';
    HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    const std::vector<std::u16string> instances = win::SetupDeviceInstances(false);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    bool leftAsItWas = false, notTaken = false;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device) && i < instances.size(); ++i) {
        std::vector<std::u16string> ids;
        if (!win::ReadSetupDeviceList(instances[i], u"HardwareID", ids) || !ForDevice(ids, r)) continue;
        if (filterChange) SetFilter(set, &device, instances[i], r.command == u'U');
        const std::vector<std::u16string> present = win::SetupDeviceInstances(true);
        bool isPresent = false;
        for (const auto& p : present) isPresent = isPresent || p == instances[i];
        if (!isPresent) {
            leftAsItWas = leftAsItWas || !filterChange;
            continue;
        }
        bool taken = true;
        if (r.command == u'D') taken = Change(set, &device, DICS_DISABLE);
        else if (r.command == u'E') taken = Change(set, &device, DICS_ENABLE);
        else taken = Change(set, &device, DICS_DISABLE) && Change(set, &device, DICS_ENABLE);
        notTaken = notTaken || !taken;
    }
    SetupDiDestroyDeviceInfoList(set);
    return notTaken ? 5 : leftAsItWas ? 4 : 0;
}

const char kUsage[] =
    "usage: velquin-restart-device \"\"-D|-E|-R 0xVVVV 0xPPPP\"\"\n"
    "       velquin-restart-device \"\"-U|-M 0xVVVV 0xPPPP \"INF\"\"\"\n"
    "The device restart utility (JQX_RestartDevice.exe): disables (-D), enables (-E) or\n"
    "restarts (-R) the simulated devices of that vendor and product, or installs (-U) or\n"
    "removes (-M) the filter driver of the INF file. Exit 0 done, 2 a bad command line,\n"
    "3 no such INF file, 4 a device of that vendor and product is not connected and was\n"
    "left as it was, 5 the device tree did not take a device's new state; each run is\n"
    "logged in <root>/sim/restart_device.log.\n";

}  // namespace

int main(int argc, char** argv) {
    if (velquin::cli::AnswerHelp(argc, argv, kUsage)) return 0;
    const std::u16string parameters = outside::Parameters();
    Request request;
    const int result = Parse(parameters, request) ? Run(request) : 2;
    outside::Record("restart_device.log", "JQX_RestartDevice",
                    win::ToUtf8(parameters) + " -> " + std::to_string(result));
    switch (result) {
        case 0: return 0;
        case 2:
            return velquin::cli::Failed(kUsage, 2,
                                        "'" + win::ToUtf8(parameters) +
                                            "': not one request in two pairs of double quotes, such as "
                                            "\"\"-D 0xE1E5 0x5105\"\"");
        case 3: return velquin::cli::Failed(kUsage, 3, win::ToUtf8(request.inf) + ": no such INF file");
        default:
            return velquin::cli::Failed(
                kUsage, result,
                win::ToUtf8(win::Format(u"a device of VID_%.4X&PID_%.4X is not connected; "
                                        u"it was left as it was",
                                        unsigned(request.vendorId), unsigned(request.productId))));
    }
}
