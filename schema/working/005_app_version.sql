-- The schema version of the working database, kept by the till product; its first row counts.
CREATE TABLE APP_VERSION (
  V_MAYOR INTEGER NOT NULL,
  V_MENOR INTEGER NOT NULL,
  V_RELEASE INTEGER NOT NULL,
  V_COMPILACION INTEGER NOT NULL
);
