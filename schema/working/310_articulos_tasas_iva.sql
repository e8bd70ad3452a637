-- The VAT rates of an article's levy, on sale and on purchase, read with the stock documents'
-- lines.
ALTER TABLE ARTICULO
  ADD IVAVENTATASAS_ INTEGER,
  ADD IVACOMPRATASAS_ INTEGER;
