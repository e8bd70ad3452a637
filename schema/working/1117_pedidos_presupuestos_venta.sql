-- What a customer order (kind 9) and a sales quotation (kind 8) keep on top of the header they
-- share with the delivery note: the prospective customer they may be made out to, the order's
-- expected and actual delivery dates and state, and the quotation's validity and delivery dates
-- and state.
ALTER TABLE SALIDAALMACEN
  ADD POSIBLECLIENTE_ INTEGER,
  ADD FECHAPREVENTREGA TIMESTAMP,
  ADD FECHAREALENTREGA TIMESTAMP,
  ADD ESTADOPEDIDO SMALLINT DEFAULT 0,
  ADD FECHAVIGENCIA TIMESTAMP,
  ADD FECHAENTREGA TIMESTAMP,
  ADD ESTADOPRESUPUESTO SMALLINT DEFAULT 0;
