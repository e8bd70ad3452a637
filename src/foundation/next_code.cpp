// The code proposed for a new row: the lowest free one of the table. Nothing is reserved, so
// two callers asking before either stores its row get the same code.
#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/objeto_gestion.h"
#include "platform/db/query.h"
#include "platform/text.h"

namespace {

// Codes keep every character but the spaces at their ends.
std::string Trim(const std::string& s) { return std::string(text::Trim(s, text::Blanks::Space)); }

// Codes count as numbers only in plain decimal within 32 bits; -1 counts as not a number.
bool AsInteger(const std::string& s, long& out) {
  // Text that does not parse is handled as a prefix plus digits by GetNextCode, and so is "-1":
  // prefix "-", one digit.
  const std::optional<int32_t> v = text::ParseInteger<int32_t>(s, text::NumberRules{});
  if (!v || *v == -1) return false;
  out = *v;
  return true;
}

// Pads with zeros on the left and never cuts: 8 in width 3 gives "008", 1000 in width 3 gives
// "1000".
std::string Padded(long long n, size_t width) {
  std::string digits = std::to_string(n);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

}  // namespace

Variant TObjetoGestion::GetNextCode(db::Query& query) {
  if (CamposClave.find(';') != std::string::npos) return Variant::Null();

  std::string table = Tabla, key = CamposClave;
  if (Tabla == "MENU" || Tabla == "PACK" || Tabla == "BONO") {
    // Set menus, packs and bonos are articles: they take free article codes.
    table = "ARTICULO";
    key = "ARTICULO_";
  }

  if (CodigoSecuencial) {
    query.Close();
    query.SetSql("SELECT " + key + " FROM " + table + " ORDER BY 1 ASC");
    query.Prepare();
    query.Open();
    // Walks the sorted keys beside a counter from 1 and stops at the first mismatch: keys 1, 2, 4
    // give 3. An empty table reads as 0, which differs from 1, so the answer is 1.
    int i = 1;
    while (i < INT_MAX) {
      const int current = query.IsEmpty() ? 0 : query.FieldByName(key).AsInteger();
      if (current != i) break;
      if (query.Eof()) break;
      ++i;
      query.Next();
    }
    query.Close();
    return Variant(i);
  }

  // The key the object holds now steers the search: its prefix, its width or its number decides
  // which codes are considered.
  std::string code = Trim(GetKey().ToString());
  std::string result;
  bool done = false;
  int attempts = 0;
  // Only a candidate found taken counts as an attempt. After four of them the loop ends and the
  // result is an empty text.
  while (!done && attempts < 4) {
    query.Close();
    query.ClearSql();
    long asNumber = 0;
    const bool numeric = code.empty() || AsInteger(code, asNumber);

    if (!numeric) {
      // Splits after the last character that is not a digit: "AB012" gives prefix "AB" and width
      // 3. Digits too long for 32 bits have no such character; npos + 1 wraps to 0, so the prefix
      // is empty and the width is the whole code.
      const size_t lastLetter = code.find_last_not_of("0123456789");
      const std::string prefix = code.substr(0, lastLetter + 1);
      const size_t width = code.size() - prefix.size();
      if (prefix.size() >= LongitudCodigo) {
        // No room for digits after this prefix: number from scratch instead.
        code.clear();
        // The emptied code counts as numeric, so the next pass takes the other branch and the loop
        // cannot repeat this step.
        continue;
      }
      // Lists codes of the same length that share the prefix and end in digits. With equal
      // lengths, text order is also number order, which the walk below relies on.
      query.SetSql("SELECT TRIM(" + key + ") AS " + key + " FROM " + table + " WHERE TRIM(" + key +
                   ") LIKE :CODPREFIXLIKE AND STRLEN(TRIM(" + key + "))=:LENCOD AND SUBSTR(TRIM(" +
                   key + "),:START,:COUNT) SIMILAR TO '[0-9]*' AND TRIM(" + key +
                   ")>:CODPREFIX ORDER BY 1 ASC");
      query.ParamByName("LENCOD").SetInteger(static_cast<int64_t>(code.size()));
      query.ParamByName("CODPREFIXLIKE").SetString(prefix + "%");
      query.ParamByName("CODPREFIX").SetString(prefix);
      query.ParamByName("START").SetInteger(static_cast<int64_t>(prefix.size() + 1));
      query.ParamByName("COUNT").SetInteger(static_cast<int64_t>(width));
      query.Prepare();
      query.Open();
      long long n = 1;
      std::string candidate = prefix + Padded(n, width);
      if (!query.IsEmpty()) {
        query.First();
        // Raises the candidate once per row until a row lies beyond it: AB001, AB002, AB004 stop
        // at AB003.
        for (;;) {
          if (Trim(query.FieldByName(key).AsString()) > candidate) break;
          if (query.Eof()) break;
          candidate = prefix + Padded(++n, width);
          query.Next();
        }
      }
      query.Close();
      // The list holds one code length only, so the candidate is looked up by itself. Code "AB"
      // has width 0 and proposes "AB1"; if that is taken, the next pass starts from "AB1" and
      // lists the codes with one digit.
      query.SetSql("SELECT " + key + " FROM " + table + " WHERE " + key + "=:CANDIDATO");
      query.ParamByName("CANDIDATO").SetString(candidate);
      query.Open();
      if (!query.IsEmpty()) {
        code = candidate;  // taken by a row the list did not show: try again from there
        ++attempts;
      } else {
        result = candidate;
        done = true;
        query.Close();
      }
      continue;
    }

    const std::string s = code.empty() ? "0" : code;
    const std::string n = std::to_string(LongitudCodigo);
    query.AddSql("SELECT CAST(" + key + " AS DOUBLE PRECISION) AS CODNUM, TRIM(" + key + ") AS " +
                 key + ", STRLEN(TRIM(" + key + "))");
    query.AddSql("FROM " + table);
    // A leading zero means fixed width: for "007" only three-digit codes above it compete, and
    // rows 008, 009, 011 give "010".
    if (s.size() > 1 && s[0] == '0') {
      query.AddSql("WHERE TRIM(" + key + ") SIMILAR TO '[0-9]*' AND STRLEN(TRIM(" + key +
                   "))=:LENCOD AND TRIM(" + key + ")>:CODIGO");
      query.AddSql("ORDER BY 1 ASC");
      query.ParamByName("LENCOD").SetInteger(static_cast<int64_t>(code.size()));
      query.ParamByName("CODIGO").SetString(code);
    } else if (s == "0") {
      query.AddSql("WHERE TRIM(" + key + ") <> '' AND SUBSTRING(TRIM(" + key +
                   ") FROM 1 FOR 1)<>'0' AND TRIM(" + key + ") SIMILAR TO '[0-9]*' AND STRLEN(TRIM(" +
                   key + "))<=:LENCOD AND CAST(" + key + " AS DECIMAL(" + n + ",0))>:CODIGO");
      query.AddSql("ORDER BY 1 ASC, 2 ASC");
      query.ParamByName("LENCOD").SetInteger(LongitudCodigo);
      query.ParamByName("CODIGO").SetDouble(0);
    } else {
      query.AddSql("WHERE TRIM(" + key + ")<>'' AND TRIM(" + key + ") SIMILAR TO '[0-9]*' AND STRLEN(TRIM(" +
                   key + "))<=:LENCOD AND CAST(" + key + " AS DECIMAL(" + n + ",0))>:CODIGO");
      query.AddSql("ORDER BY 3 ASC, 1 ASC");
      query.ParamByName("LENCOD").SetInteger(LongitudCodigo);
      query.ParamByName("CODIGO").SetDouble(static_cast<double>(asNumber));
    }
    query.Prepare();
    query.Open();
    // The sum is done in long long, so stepping past 2147483647 does not overflow.
    const long long base = code.empty() ? 0 : asNumber;
    long long step = 1;
    std::string candidate = Padded(base + step, s.size());
    if (query.IsEmpty()) {
      result = candidate;
    } else {
      query.First();
      bool found = false;
      // The rows start above the base, so the first one that differs from the candidate marks a
      // gap: after 12, rows 13, 14, 16 give 15.
      while (!query.Eof()) {
        if (Trim(query.FieldByName(key).AsString()) != candidate) {
          result = candidate;
          found = true;
          break;
        }
        candidate = Padded(base + ++step, s.size());
        query.Next();
      }
      if (!found && Trim(query.FieldByName(key).AsString()) != candidate) result = candidate;
    }
    // This branch ends after one pass, without the separate lookup that the prefix branch makes.
    done = true;
    query.Close();
  }
  return Variant(result);
}
