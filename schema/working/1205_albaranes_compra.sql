-- What a purchase delivery note (and the purchase order and quotation stored like it) keeps on
-- top of the stock-entry header: the seller's name, the advance's portfolio account and the
-- shipping method.
ALTER TABLE ENTRADAALMACEN
  ADD NOMVENDEDOR VARCHAR(60),
  ADD CCARTANTICIPO INTEGER,
  ADD FORMAENVIO_ VARCHAR(8);
