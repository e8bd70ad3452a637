-- What an article's price look-up reads: the price lines of the sales tariffs (DESGLOSE_ NULL for
-- the article itself). The tariffs keep the rest of their columns in their own files; the offers
-- have theirs in 312_ofertas.sql.
CREATE TABLE TARIFARTLIN (
  TARIFART_ VARCHAR(10) NOT NULL,
  ARTICULO_ VARCHAR(14) NOT NULL,
  DESGLOSE_ INTEGER,
  PTV DOUBLE PRECISION DEFAULT 0,
  PTVS DOUBLE PRECISION DEFAULT 0
);
CREATE INDEX IDX_TARIFARTLIN ON TARIFARTLIN (TARIFART_, ARTICULO_);
