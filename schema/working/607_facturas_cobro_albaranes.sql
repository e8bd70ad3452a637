-- Whether every delivery note of a sales invoice is collected (kept by the notes' updates).
ALTER TABLE FACTURA ADD COBRADO CHAR(1) DEFAULT 'N';
