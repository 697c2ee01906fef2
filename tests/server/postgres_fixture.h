// The fixture of the PostgreSQL tests: one server for the whole test program
// (started on first use), a fresh database for each test, and a clear skip
// with the reason where PostgreSQL cannot run.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/server/postgres_cluster.h"

namespace zeph::server::test {

PostgresCluster& TestCluster();

class PostgresTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TestCluster().Started()) {
            GTEST_SKIP() << "PostgreSQL cannot start here: " << TestCluster().Why();
        }
        static int serial = 0;
        const std::string name = "t" + std::to_string(++serial);
        std::string error;
        ASSERT_TRUE(TestCluster().CreateDatabase(name, error)) << error;
        m_uri = TestCluster().Uri(name);
    }

    std::string m_uri;  // the test's own database
};

}  // namespace zeph::server::test
