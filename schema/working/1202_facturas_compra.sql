-- Purchase invoices, with the columns that their due dates and the supplier portfolio read: the
-- invoice's series and number, supplier, date and the supplier's own reference.
CREATE TABLE FACTURACOMPRA (
  SERIEFAC_ INTEGER NOT NULL,
  FACTURA_ INTEGER NOT NULL,
  PROVEEDOR_ VARCHAR(8),
  FECHA DATE,
  REFERENCIA VARCHAR(60),
  PRIMARY KEY (SERIEFAC_, FACTURA_)
);
