-- The demo restaurant's working database, listed for the devices' login.
-- scripts/demo puts the path of the working database in place of @WORKDB@.
INSERT INTO CONEXIONBD (ID, DESCRIPCION, IP, PORT, PATH, PREFIJOCFG, ORDEN)
VALUES (1, 'Restaurante Demo', '0.0.0.0', 3050, '@WORKDB@', 0, 1);
