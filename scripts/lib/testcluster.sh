# A throwaway PostgreSQL cluster with the databases the tests and benchmarks clone.
# Source after pgcluster.sh; call test_cluster_up; it exports TILLBOOK_TEST_* and stops the
# cluster when the shell exits.
test_cluster_up() {
  TILLBOOK_TEST_CLUSTER=$(mktemp -d /tmp/tillbook-test.XXXXXX)
  chmod 755 "$TILLBOOK_TEST_CLUSTER"
  trap 'pg_cluster_stop "$TILLBOOK_TEST_CLUSTER"; rm -rf "$TILLBOOK_TEST_CLUSTER"' EXIT

  local port
  port=$(pg_free_port)
  pg_cluster_init "$TILLBOOK_TEST_CLUSTER" "$port"
  pg_cluster_fast "$TILLBOOK_TEST_CLUSTER"
  pg_cluster_start "$TILLBOOK_TEST_CLUSTER"

  # The throwaway key that signs the documents of the tests (and the demo data's).
  export TILLBOOK_TEST_SIGNING_KEY=$TILLBOOK_TEST_CLUSTER/signing-key.pem
  (umask 077 && openssl genrsa -out "$TILLBOOK_TEST_SIGNING_KEY" 1024 2>/dev/null)

  # The workstations' login key (operators' password lookup) and the office reader's password,
  # both made for this cluster alone.
  export TILLBOOK_TEST_LOGIN_KEY=$TILLBOOK_TEST_CLUSTER/login-key
  (umask 077 && openssl rand -hex 32 >"$TILLBOOK_TEST_LOGIN_KEY")
  TILLBOOK_OFFICE_PASSWORD=$(openssl rand -hex 16)
  export TILLBOOK_OFFICE_PASSWORD

  local provision=("$root/scripts/provision-db" --socket "$TILLBOOK_TEST_CLUSTER" --port "$port")
  "${provision[@]}" --database tillbook_office --office --demo
  "${provision[@]}" --database tillbook_template --office-database tillbook_office --template
  "${provision[@]}" --database tillbook_demo --office-database tillbook_office --demo --template \
    --signing-key "$TILLBOOK_TEST_SIGNING_KEY"

  export TILLBOOK_TEST_PGHOST=127.0.0.1
  export TILLBOOK_TEST_PGPORT=$port
  export TILLBOOK_TEST_SOCKET_DIR=$TILLBOOK_TEST_CLUSTER
  export TILLBOOK_TEST_SUPERUSER
  TILLBOOK_TEST_SUPERUSER=$(pg_cluster_owner)
  export TILLBOOK_TEST_TEMPLATE=tillbook_template
  export TILLBOOK_TEST_DEMO_TEMPLATE=tillbook_demo
  export TILLBOOK_TEST_OFFICE_DB=tillbook_office
  # The roles provisioning makes (its defaults): the owner, the reports' login, the office reader.
  export TILLBOOK_TEST_OWNER_ROLE=tillbook_owner
  export TILLBOOK_TEST_REPORT_ROLE=tillbook_report
  export TILLBOOK_TEST_OFFICE_ROLE=office_reader
}
