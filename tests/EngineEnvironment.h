#pragma once

#include "support/TestEngine.h"
