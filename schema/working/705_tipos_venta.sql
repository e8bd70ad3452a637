-- Sale types: a coded classification of sales that delivery notes and their invoices carry.
CREATE TABLE TIPOVENTA (
  TIPOVENTA_ VARCHAR(8) NOT NULL PRIMARY KEY,
  DESCTIPOVENTA VARCHAR(60)
);
