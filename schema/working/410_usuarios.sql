-- Users, profiles and rights: the administrator account (USR), the profiles and permissions
-- with the rights value each profile grants (PERF_PERM).
CREATE TABLE USR (
  LOGIN VARCHAR(30) NOT NULL PRIMARY KEY,
  PASS VARCHAR(30),
  USRTAGID VARCHAR(50)
);
CREATE TABLE PERFIL (
  PERFIL_ VARCHAR(10) NOT NULL PRIMARY KEY,
  NOMBRE VARCHAR(60)
);
CREATE TABLE PERMISO (
  PERMISO_ VARCHAR(20) NOT NULL PRIMARY KEY,
  NOMBRE VARCHAR(60),
  DESCRIPCION VARCHAR(255)
);
-- One row per profile and permission. The profile is not a foreign key: a profile's rows
-- outlive it, and a waiter without a profile reads the rows of the empty code.
CREATE TABLE PERF_PERM (
  PERFIL_ VARCHAR(10) NOT NULL,
  PERMISO_ VARCHAR(20) NOT NULL,
  VALOR INTEGER DEFAULT 0,
  CONSTRAINT PK_PERF_PERM PRIMARY KEY (PERFIL_, PERMISO_),
  CONSTRAINT FK_PERF_PERM_PERMISO FOREIGN KEY (PERMISO_) REFERENCES PERMISO (PERMISO_)
);
