#include "gif/encoder.h"
