// Placeholder: written with the player's checks.
#include <gtest/gtest.h>
