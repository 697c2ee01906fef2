#include "tests/server/postgres_fixture.h"

namespace zeph::server::test {

PostgresCluster& TestCluster() {
    // Stopped at exit; fast settings, the tests need no durability.
    static PostgresCluster cluster(PostgresCluster::Durability::Off);
    return cluster;
}

}  // namespace zeph::server::test
