#include "tuning/filter_file.h"
