#pragma once
// Order entry records strategy orders in the process's registry.
#include "data/strategy_order_registry.h"
