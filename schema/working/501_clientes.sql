-- Customers: the columns that cash movements and due dates read.
CREATE TABLE CLIENTE (
  CLIENTE_ INTEGER NOT NULL PRIMARY KEY,
  NIF VARCHAR(40),
  NOMBRE VARCHAR(100)
);
