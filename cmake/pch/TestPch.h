// The test tree's precompiled headers: the areas' common ones and the test framework.
#pragma once

#include "CorePch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
