-- What a sales invoice issued over delivery notes keeps beside the columns the till invoice
-- shares with it: the customer's contact it was sent to and the sale type it was made under,
-- and the e-invoice header a public-administration invoice carries (at most one row per invoice).
ALTER TABLE FACTURA ADD NUMEROCONT_ INTEGER;
ALTER TABLE FACTURA ADD TIPOVENTA_ VARCHAR(8);
ALTER TABLE FACTURA ADD DESCTIPOVENTA VARCHAR(60);

CREATE TABLE FACE_AMP_CABE_FAC (
  SERIE_ INTEGER NOT NULL,
  FACTURA_ INTEGER NOT NULL,
  FECHA_OPERACION DATE,
  PERIODO_FAC_INI DATE,
  PERIODO_FAC_FIN DATE,
  LITERAL_LEGAL VARCHAR(1000),
  OP_CODIGO VARCHAR(20),
  SUBVEN_DESC VARCHAR(1000),
  SUBVEN_IMP DOUBLE PRECISION,
  PRIMARY KEY (SERIE_, FACTURA_)
);
