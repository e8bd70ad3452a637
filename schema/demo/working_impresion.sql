-- Casa Demo's printing: the bar and kitchen printers print kitchen orders, course calls and
-- table changes, and the till's printer "caja" prints bills, tickets and invoices (the terminal's
-- settings name it for tickets and invoices). The rows name each layout with the till's own
-- Windows path, as a restaurant's printer rows do; the service prints it with the report file of
-- reports/ of the same file name.
UPDATE IMPRESORA SET FMTCOMANDA = 'C:\Cartova\Formatos\comanda.rpt',
  FMTCOMANDAENVIOORDEN = 'C:\Cartova\Formatos\orden.rpt',
  FMTCOMANDACAMBIOLOC = 'C:\Cartova\Formatos\cambio_localizador.rpt', COPIASTICKET = 1
WHERE CODIMPRE_ IN ('BAR', 'COC');
INSERT INTO IMPRESORA (CODIMPRE_, DESCICOM, IMPSISTEMA, FMTTICKET, FMTTICKETBORRADOR, FMTFACTURA, COPIASTICKET)
VALUES ('CAJA', 'Caja', 'caja', 'C:\Cartova\Formatos\ticket.rpt', 'C:\Cartova\Formatos\cuenta.rpt',
  'C:\Cartova\Formatos\factura.rpt', 1);
