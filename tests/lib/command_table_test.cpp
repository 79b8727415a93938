#include "lib/command_table.hpp"

#include <gtest/gtest.h>

TEST(CommandTable, Placeholder) { EXPECT_FALSE(quelto_app_lib::command_table().empty()); }
