#include "tuning/measurement.h"
