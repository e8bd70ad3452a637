-- Casa Demo's printing: the bar and kitchen printers print kitchen orders, course calls and
-- table changes with the report files of reports/; the till's printer "caja" prints bills,
-- tickets and invoices (the terminal's settings name it for tickets and invoices).
UPDATE IMPRESORA SET FMTCOMANDA = 'comanda.rpt', FMTCOMANDAENVIOORDEN = 'orden.rpt',
  FMTCOMANDACAMBIOLOC = 'cambio_localizador.rpt', COPIASTICKET = 1
WHERE CODIMPRE_ IN ('BAR', 'COC');
INSERT INTO IMPRESORA (CODIMPRE_, DESCICOM, IMPSISTEMA, FMTTICKET, FMTTICKETBORRADOR, FMTFACTURA, COPIASTICKET)
VALUES ('CAJA', 'Caja', 'caja', 'ticket.rpt', 'cuenta.rpt', 'factura.rpt', 1);
