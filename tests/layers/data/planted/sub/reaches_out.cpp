// Each include below but the first two is one the check must name.
#include <vector>
#include "planted/sub/beside.h"
#include <QImage>
#include <sys/stat.h>
#include <nettle/des.h>
#include <unistd.h>
#include "nettle/cbc.h"
