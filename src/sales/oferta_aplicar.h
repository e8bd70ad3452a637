// Applying one offer of the catalogue to a sales document: a discount or volume offer changes
// the document's last line, an X-for-Y offer regroups the lines of its article or subfamily into
// one paid and one free line each. (The ticket engine applies offers to tickets by rules of its
// own.)
#pragma once

class TDocumentoVenta;
class TOferta;
class TOfertaDto;
class TOfertaVol;
class TOfertaXY;

// What applying an offer did. When it failed, the document is exactly as it was before.
enum class EfectoOferta { Aplicada, SinEfecto, Fallida };

// Applies the offer by its kind (see below).
EfectoOferta AplicarOferta(TOferta& oferta, TDocumentoVenta& documento);

// Discount and volume offers (the volume range plays no part here): with PRECIO above 0 the last
// line is sold at that price (AplicarPrecio), else with DTO above 0 it takes that discount
// (AplicarDto); otherwise, or without lines, nothing changes.
EfectoOferta AplicarOferta(const TOfertaDto& oferta, TDocumentoVenta& documento);
EfectoOferta AplicarOferta(const TOfertaVol& oferta, TDocumentoVenta& documento);

// The last line's unit price becomes PRECIO; the document's BASE changes by the line's quantity
// times the difference; the line is marked in offer and its amounts recalculated.
EfectoOferta AplicarPrecio(const TOfertaDto& oferta, TDocumentoVenta& documento);
EfectoOferta AplicarPrecio(const TOfertaVol& oferta, TDocumentoVenta& documento);
// The last line takes DTO as its discount percentage: discount total = quantity x price x DTO /
// 100, unit discount = total / quantity, the concept gains " " and DTO with two decimals and
// "%", the line is marked in offer and recalculated, and BASE loses the total. A line of
// quantity 0 is left alone.
EfectoOferta AplicarDto(const TOfertaDto& oferta, TDocumentoVenta& documento);
EfectoOferta AplicarDto(const TOfertaVol& oferta, TDocumentoVenta& documento);

// X-for-Y: with a subfamily to apply to, AplicarSubFamilia; else with an article, AplicarArticulo;
// else nothing. An offer that cannot act (X not above 0, Y not from 0 to below X) changes nothing.
EfectoOferta AplicarOferta(const TOfertaXY& oferta, TDocumentoVenta& documento);
// The lines of the article to apply to become, after every other line in its order, one paid
// line (a copy of the last of them, quantity Q - free units) and, when there are free units, one
// free line (a copy of the paid one with the free units, price 0 and the concept followed by
// " XxY"), Q being their total quantity. No amounts are recalculated and BASE is not changed.
EfectoOferta AplicarArticulo(const TOfertaXY& oferta, TDocumentoVenta& documento);
// The same per article among the lines of the subfamily to apply to, each article's group in the
// order of its first line, its paid line a copy of that first line.
EfectoOferta AplicarSubFamilia(const TOfertaXY& oferta, TDocumentoVenta& documento);
