#include <cstdint>
#include <string>
#include "own.h"
#include "clean/own.h"
