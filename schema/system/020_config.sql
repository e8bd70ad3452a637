-- The option table of the till product: one row per setting, addressed by section and option
-- name; every value is text.
CREATE TABLE CONFIG (
  SECTION VARCHAR(200) NOT NULL,
  OPTIONNAME VARCHAR(120) NOT NULL,
  OPTIONVALUE VARCHAR(4000),
  PRIMARY KEY (SECTION, OPTIONNAME)
);
