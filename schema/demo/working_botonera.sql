-- Casa Demo's button groups in the order the order screens show them, the terrace's terminal
-- profile (which puts its own group of cold drinks first and hides the shop) and the
-- favourite group a device opens with.
INSERT INTO GRUPOBOTONERA VALUES ('Cervezas', 'Cervezas', 1, 6671237, 9, '');
INSERT INTO GRUPOBOTONERA VALUES ('Refrescos', 'Refrescos', 2, 6671237, 9, '');
INSERT INTO GRUPOBOTONERA VALUES ('Aguas', 'Aguas', 3, 6671237, 9, '');
INSERT INTO GRUPOBOTONERA VALUES ('Cafés', 'Cafés', 4, 3381759, 9, '');
INSERT INTO GRUPOBOTONERA VALUES ('Vinos', 'Vinos', 5, 3355545, 9, '');
INSERT INTO GRUPOBOTONERA VALUES ('Desayunos', 'Desayunos', 6, 3381759, 9, '');
INSERT INTO GRUPOBOTONERA VALUES ('Entrantes', 'Entrantes', 7, 10079487, 9, '');
INSERT INTO GRUPOBOTONERA VALUES ('Pescados', 'Pescados', 8, 16764057, 9, '');
INSERT INTO GRUPOBOTONERA VALUES ('Carnes', 'Carnes', 9, 3355647, 9, '');
INSERT INTO GRUPOBOTONERA VALUES ('Postres', 'Postres', 10, 16751103, 9, '');
INSERT INTO GRUPOBOTONERA VALUES ('Tienda', 'Tienda', 11, 12632256, 9, '');
INSERT INTO GRUPOBOTONERA VALUES ('Terraza', 'Terraza', 12, 6671237, 9, '');
INSERT INTO PERFIL_TERM (PERFIL_, DESCPERFIL) VALUES ('TERRAZA', 'Terminales de la terraza');
INSERT INTO GRUPOBTN_PERFIL (PERFIL_, GRUPO_, POSICION, VISIBLE) VALUES ('TERRAZA', 'Terraza', 0, 1);
INSERT INTO GRUPOBTN_PERFIL (PERFIL_, GRUPO_, POSICION, VISIBLE) VALUES ('TERRAZA', 'Tienda', 11, 0);
INSERT INTO CONFIG (SECTION, OPTIONNAME, OPTIONVALUE) VALUES ('FInicial', 'GrupoFavorito', 'Cervezas');
