#pragma once

// The PostgreSQL fixture dressed as a Vertica server for the connector's real tests: the catalogue
// views and tables the connector reads (v_monitor, v_catalog, constraint_columns, get_projections)
// and a role of its own, created once by the server's administrator. The role's password holds
// ';', '"' and '}', and the role may read server files, which the tests' COPY needs.
#include "tests/support/DbFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace VerticaTest {

inline constexpr char kVerticaRole[] = "cor_vertica";
inline constexpr char kVerticaRolePassword[] = "v;\"}q-7";
// The schema the role owns, where the tests make their tables.
inline constexpr char kVerticaSchema[] = "vertica_load";

// Runs the statements as the administrator over the fixture's socket; true when psql succeeded.
inline bool RunAsAdministrator(const CorTest::PostgresFixture &postgres, const std::string &sql)
{
    CorTest::TempDir folder;
    const std::filesystem::path file = folder / "admin.sql";
    std::ofstream(file) << sql << "\n";
    const std::string command = postgres.psql + " -X -q -v ON_ERROR_STOP=1 -h " + postgres.socketDir + " -p " +
        std::to_string(postgres.port) + " -U " + postgres.adminUser + " -d " + postgres.database + " -f " +
        file.string() + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Idempotent; the advisory lock keeps test processes that seed at once apart.
inline void SeedVerticaCatalog(const CorTest::PostgresFixture &postgres)
{
    const std::string sql = std::string(R"SQL(
SELECT pg_advisory_lock(90090);
DO $$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'cor_vertica') THEN
    CREATE ROLE cor_vertica LOGIN PASSWORD 'v;"}q-7';
  END IF;
END $$;
GRANT pg_read_server_files TO cor_vertica;
GRANT TEMPORARY ON DATABASE cor_test TO cor_vertica;
CREATE SCHEMA IF NOT EXISTS vertica_load AUTHORIZATION cor_vertica;
CREATE SCHEMA IF NOT EXISTS v_monitor;
CREATE OR REPLACE VIEW v_monitor.current_session AS SELECT pg_backend_pid()::text AS session_id;
CREATE TABLE IF NOT EXISTS v_monitor.tuple_mover_operations (operation_name text);
CREATE SCHEMA IF NOT EXISTS v_catalog;
CREATE TABLE IF NOT EXISTS v_catalog.columns (table_schema text, table_name text, column_name text, data_type text);
CREATE TABLE IF NOT EXISTS v_catalog.view_columns (table_schema text, table_name text, column_name text,
  data_type text);
CREATE OR REPLACE VIEW public.constraint_columns AS
  SELECT a.attname::text AS column_name, con.conname::text AS constraint_name, con.oid::bigint AS constraint_id,
         con.contype::text AS constraint_type, cls.relname::text AS table_name, ns.nspname::text AS table_schema
  FROM pg_constraint con
  JOIN pg_class cls ON cls.oid = con.conrelid
  JOIN pg_namespace ns ON ns.oid = cls.relnamespace
  JOIN LATERAL unnest(con.conkey) AS k(attnum) ON true
  JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.attnum
  WHERE con.contype IN ('p', 'u');
CREATE OR REPLACE FUNCTION public.get_projections(name text) RETURNS text LANGUAGE sql AS
  $$ SELECT 'Projections of ' || name || E'\r\nsuper projection p1' $$;
GRANT USAGE ON SCHEMA v_monitor, v_catalog TO PUBLIC;
GRANT SELECT ON public.constraint_columns TO PUBLIC;
GRANT EXECUTE ON FUNCTION public.get_projections(text) TO PUBLIC;
GRANT SELECT ON ALL TABLES IN SCHEMA v_monitor TO PUBLIC;
GRANT SELECT, INSERT, DELETE ON v_catalog.view_columns TO PUBLIC;
-- The role reads the column types from VIEW_COLUMNS only, as a server that refuses COLUMNS.
GRANT SELECT, INSERT, DELETE ON v_catalog.columns TO cor_user;
REVOKE ALL ON v_catalog.columns FROM cor_vertica;
SELECT pg_advisory_unlock(90090);
)SQL");
    ASSERT_TRUE(RunAsAdministrator(postgres, sql)) << "seeding the Vertica catalogue failed";
}

} // namespace VerticaTest
