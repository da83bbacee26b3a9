-- PgBouncer in front of head office: the login it looks the stores' logins up with
-- (auth_user) and the one function that login may call (auth_query). Run it once as a
-- superuser in the head-office database (only a superuser may read pg_authid):
--
--   sudo -u postgres psql -v ON_ERROR_STOP=1 -d corvane_headoffice -f headoffice/pooler.sql
--
-- The function answers the password verifier (SCRAM) of a store's login only: a
-- login that is no member of corvane_store, or a superuser, is not found, so the
-- pooler lets no other login in. It lives in a schema of its own: migrate.sql takes
-- the right to run the functions of the public schema from every login.
DO $do$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'corvane_pooler') THEN
    CREATE ROLE corvane_pooler LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'corvane_store') THEN
    CREATE ROLE corvane_store NOLOGIN;
  END IF;
END
$do$;

CREATE SCHEMA IF NOT EXISTS pooler;
REVOKE ALL ON SCHEMA pooler FROM PUBLIC;
GRANT USAGE ON SCHEMA pooler TO corvane_pooler;

CREATE OR REPLACE FUNCTION pooler.store_login_secret(login text)
RETURNS TABLE(usename name, passwd text) LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp AS $fn$
  SELECT a.rolname, a.rolpassword
    FROM pg_authid a
   WHERE a.rolname = login AND a.rolcanlogin AND NOT a.rolsuper
     AND (a.rolvaliduntil IS NULL OR a.rolvaliduntil > now())
     AND pg_has_role(a.oid, 'corvane_store', 'MEMBER');
$fn$;
REVOKE ALL ON FUNCTION pooler.store_login_secret(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION pooler.store_login_secret(text) TO corvane_pooler;
