// A lower layer that reaches up.
#include <string>
#include "layered/low/own.h"
#include "layered/high/window.h"
