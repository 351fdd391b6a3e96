#include <gtest/gtest.h>

#include "OwnEnvironment.h"

// Each test in folders of its own (OwnEnvironment.h).
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    keytrig::test::UseOwnEnvironments();
    return RUN_ALL_TESTS();
}
