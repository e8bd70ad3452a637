-- What a purchase order (kind 9) and a purchase quotation (kind 8) keep on top of the header they
-- share with the purchase delivery note: the prospective supplier they may be made out to, the
-- order's expected and actual reception dates and state, and the quotation's validity and
-- reception dates and state.
ALTER TABLE ENTRADAALMACEN
  ADD POSIBLEPROVEEDOR_ VARCHAR(8),
  ADD FECHAPREVRECEPCION TIMESTAMP,
  ADD FECHAREALRECEPCION TIMESTAMP,
  ADD ESTADOPEDIDO SMALLINT DEFAULT 0,
  ADD FECHAVIGENCIA TIMESTAMP,
  ADD FECHARECEPCION TIMESTAMP,
  ADD ESTADOPROPUESTA SMALLINT DEFAULT 0;
