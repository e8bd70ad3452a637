-- What a till invoice keeps of its customer and of the ticket it was issued for: the tax id it
-- was issued to, the kitchen-order number, the terminal and GUID the device gave the ticket, when
-- its bill was printed, the card terminals' data and whether it was sent by e-mail.
ALTER TABLE FACTURA ADD NIF VARCHAR(40);
ALTER TABLE FACTURA ADD NUMCOMANDA INTEGER;
ALTER TABLE FACTURA ADD ID_TERMINAL VARCHAR(60);
ALTER TABLE FACTURA ADD HORAIMPCUENTA TIMESTAMP;
ALTER TABLE FACTURA ADD ID VARCHAR(60);
ALTER TABLE FACTURA ADD TPVPC_CECABANK VARCHAR(4000);
ALTER TABLE FACTURA ADD TPVPC_REDSYS VARCHAR(4000);
ALTER TABLE FACTURA ADD ENVIADO_EMAIL CHAR(1) DEFAULT 'N';
ALTER TABLE FACTURA ADD CID VARCHAR(60);
