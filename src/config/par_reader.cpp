/*
 * Tokenizer and value parsers for the parameter file. ParSource supplies characters and line
 * numbers. ParReader splits them into tokens separated by whitespace, skips {...} comments,
 * notices the $DIAGS marker and keeps each token both as written and in compare form (upper-cased
 * and cut to kCompareLength). SetGroupPos moves to a group and clears the per-keyword flags. The
 * Load* methods then convert the current token into a config field and set that keyword's flag,
 * which FirstMissing checks at the end of the group.
 */
#include "config/par_reader.h"

#include <charconv>
#include <cmath>

#include "diag/log.h"
#include "diag/texts.h"

namespace qz {

namespace {

// Only these four characters separate tokens; a form feed or other control character belongs to a
// token.
bool IsSeparator(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Cuts first and then upper-cases ASCII letters only, so tokens that share their first
// kCompareLength characters compare equal.
std::string CompareForm(std::string_view text) { return UpperAscii(text.substr(0, kCompareLength)); }

}  // namespace

// ---------------------------------------------------------------------------

ParSource::ParSource(std::string_view text) : cur_(text.data()), end_(text.data() + text.size()) {}

// ---------------------------------------------------------------------------

std::optional<std::int32_t> ParseInteger(std::string_view s) {
  std::size_t i = 0;
  bool negative = false;
  // The sign is remembered and the magnitude is built unsigned.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = false;
  // Hex is marked by "$", "x", "X", "0x" or "0X"; for example "$FF" gives 255 and "-$10" gives
  // -16.
  if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // A sign or prefix with no digits after it fails.
  if (i == s.size()) return std::nullopt;
  // Decimal values must fit a signed 32-bit number; hex values may use all
  // 32 bits.
  const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  std::uint64_t value = 0;
  for (; i < s.size(); ++i) {
    const int digit = hex ? HexDigit(s[i]) : (IsDigit(s[i]) ? s[i] - '0' : -1);
    if (digit < 0) return std::nullopt;
    value = value * (hex ? 16u : 10u) + static_cast<unsigned>(digit);
    // Checked after each digit, so the 64-bit accumulator never exceeds the limit times 16 plus 15
    // and cannot overflow.
    if (value > limit) return std::nullopt;
  }
  // Two's complement on 64 bits, keeping the low 32. "$FFFFFFFF" gives -1.
  const auto bits = static_cast<std::uint32_t>(negative ? (~value + 1) : value);
  return static_cast<std::int32_t>(bits);
}

std::optional<double> ParseReal(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t numberStart = i;
  std::size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  // At least one digit is needed before or after the point: ".5" and "5." are accepted, "." is
  // not.
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t expStart = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    // An exponent marker needs digits, so "1e" and "1e+" fail.
    if (i == expStart) return std::nullopt;
  }
  // Trailing characters fail the parse, so "1.5s" is rejected rather than read as 1.5.
  if (i != s.size()) return std::nullopt;
  // from_chars takes no plus sign; the minus is handled by it.
  const std::size_t from = s[0] == '+' ? numberStart : 0;
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data() + from, s.data() + s.size(), value);
  // Also rejects values that from_chars cannot represent, so "1e999" fails instead of giving
  // infinity.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::string> DecodeTextValue(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // Text between quotes is copied as written. An unclosed quote takes the rest of the value.
    if (c == '"') {
      const std::size_t close = text.find('"', i + 1);
      const std::size_t stop = close == std::string_view::npos ? text.size() : close;
      out.append(text.substr(i + 1, stop - i - 1));
      i = close == std::string_view::npos ? text.size() : close + 1;
    } else if (c == '$') {
      // A "$" needs two hex digits after it; if the value ends sooner, decoding fails.
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out.push_back(static_cast<char>(high * 16 + low));
      i += 3;
    } else {
      // Characters outside quotes that are not part of a $hh code are dropped. For example, "ab"
      // $41 "c" decodes to abAc.
      ++i;
    }
  }
  return out;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperChar(c);
  return out;
}

bool TokenEquals(std::string_view a, std::string_view b) { return CompareForm(a) == CompareForm(b); }

KeywordTable::KeywordTable(std::span<const std::string_view> names) : Names(names) {
  Upper.reserve(names.size());
  for (std::string_view n : names) Upper.push_back(CompareForm(n));
}

// Expects the token already in compare form. It returns the 1-based position of the first match,
// or 0 when none matches.
int KeywordTable::Find(std::string_view upperToken) const {
  for (std::size_t i = 0; i < Upper.size(); ++i) {
    if (Upper[i] == upperToken) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::string BadKeywordMessage(std::string_view keyword, std::string_view group) {
  std::string m(text::kErrBadKeyword);
  m.append(keyword).append(text::kErrKeywordGroupSeparator).append(group);
  return m;
}

// ---------------------------------------------------------------------------

ParReader::ParReader(DriverConfig& config, qz::Log& log, ParSource& source)
    : config_(config), log_(log), source_(source) {
  // Reserving the longest token up front lets a token of any length up to the limit be appended
  // without reallocating.
  token_.reserve(kMaxTokenLength);
}

void ParReader::ReadToken() {
  token_.clear();
  int c = source_.Get();
  while (IsSeparator(c)) c = source_.Get();
  // At end of input the token stays empty and separator_ is -1.
  if (c < 0) {
    separator_ = -1;
    return;
  }
  // The line is taken at the token's first character, so messages point to where the token starts.
  tokenLine_ = source_.Line();
  // A longer run is one token, cut to its first 255 characters.
  while (c >= 0 && !IsSeparator(c)) {
    if (token_.size() < kMaxTokenLength) token_.push_back(static_cast<char>(c));
    c = source_.Get();
  }
  // The character that ended the token, or -1, is kept for RestOfLine.
  separator_ = c;
}

void ParReader::NextToken() {
  bool commentOpen = false;
  for (;;) {
    ReadToken();
    // Matched exactly, with case, on the raw token before comment handling, so a $DIAGS inside a
    // comment also counts.
    if (token_ == text::kDiagsMarker) {
      diagsSeen_ = true;
      if (diagsEnablesLogging_) log_.Enable(config_.DriverName.view());
    }
    // An empty token means end of input and ends the loop even while a comment is open.
    if (token_.empty()) break;  // end of file, also inside a comment
    // A token starting with "{" opens a comment unless it is at least two characters long and also
    // ends with "}". For example, "{" opens one and "{x}" is skipped whole.
    if (token_.front() == '{') {
      // {note} is a whole comment by itself.
      if (token_.size() < 2 || token_.back() != '}') commentOpen = true;
      continue;
    }
    // Any token ending in "}" is skipped and closes the comment, even outside one.
    if (token_.back() == '}') {
      commentOpen = false;
      continue;
    }
    // While a comment is open, every other token is skipped.
    if (!commentOpen) break;
  }
  atEnd_ = token_.empty();
  currentToken_ = CompareForm(token_);
  rawToken_ = token_;
  if (log_.Enabled()) log_.Line(text::kLogParItem, currentToken_.view());
}

bool ParReader::OnlySeparatorsLeft() {
  // Consumes the separators it passes over, so the source position moves.
  for (int c = source_.Peek(); IsSeparator(c); c = source_.Peek()) source_.Get();
  return source_.Peek() < 0;
}

bool ParReader::SetGroupPos(std::string_view groupName) {
  // Each group search starts with every keyword flag cleared and no group error.
  flags_.fill(0);
  groupError_ = false;
  const std::string wanted = CompareForm(groupName);
  for (;;) {
    NextToken();
    // Every token before the group name is skipped and reported to the observer, so stray text
    // before a group is not an error.
    if (Token() == wanted || atEnd_) break;
    if (observer_) observer_->SkippedBeforeGroup(groupName, rawToken_.view(), tokenLine_);
  }
  if (Token() == wanted && !atEnd_) {
    if (observer_) observer_->GroupFound(groupName, tokenLine_);
    log_.Line(text::kLogSetGroupPos, std::string(text::kLogGroupOk) + std::string(groupName));
    return true;
  }
  groupError_ = true;
  SetErrorText(std::string(text::kErrGroupMissing) + std::string(groupName));
  log_.Line(text::kLogSetGroupPos, std::string(text::kLogGroupErr) + std::string(groupName));
  return false;
}

void ParReader::PresetFlags(int from, int to) {
  for (int i = from; i <= to; ++i) SetFlag(i, true);
}

int ParReader::FirstMissing(int count) const {
  for (int i = 1; i <= count; ++i) {
    if (!Flag(i)) return i;
  }
  return 0;
}

std::optional<std::uint16_t> ParReader::WordValue() const {
  // FROM_GLOBAL stands for DEF_ANALOG_IN_ADDR once that is set. While DEF_ANALOG_IN_ADDR is still
  // kNoAddress, FROM_GLOBAL is parsed as a number and fails.
  if (TokenIs("FROM_GLOBAL") && config_.DefAnalogInAddr != kNoAddress) return config_.DefAnalogInAddr;
  const auto v = ParseInteger(Token());
  if (!v) return std::nullopt;
  // Keeps the low 16 bits, so 65536 gives 0 and -1 gives 65535.
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(*v) & 0xFFFFu);
}

std::optional<std::uint8_t> ParReader::ByteValue() const {
  const auto v = ParseInteger(Token());
  if (!v) return std::nullopt;
  return static_cast<std::uint8_t>(static_cast<std::uint32_t>(*v) & 0xFFu);
}

bool ParReader::LoadWord(int index, std::uint16_t& target) {
  const auto v = WordValue();
  if (!v) return false;
  target = *v;
  SetFlag(index, true);
  return true;
}

bool ParReader::LoadByte(int index, std::uint8_t& target) {
  const auto v = ByteValue();
  // Unlike LoadWord, a failed parse writes 0 into the target.
  target = v.value_or(0);
  if (v) SetFlag(index, true);
  return v.has_value();
}

bool ParReader::LoadInteger(int index, std::int32_t& target) {
  const auto v = ParseInteger(Token());
  if (!v) return false;
  // Keeps the low 16 bits, zero-extended: "-1" gives 65535 and 70000 gives 4464.
  target = static_cast<std::int32_t>(static_cast<std::uint32_t>(*v) & 0xFFFFu);
  SetFlag(index, true);
  return true;
}

bool ParReader::LoadLong(int index, std::int32_t& target) {
  const auto v = ParseInteger(Token());
  if (!v) return false;
  target = *v;
  SetFlag(index, true);
  return true;
}

bool ParReader::LoadReal(int index, Real6& target) {
  const auto v = ParseReal(Token());
  // A failed parse writes -999999.9 into the target.
  target = v.value_or(-999999.9);
  if (v) SetFlag(index, true);
  return v.has_value();
}

bool ParReader::LoadSwitch(int index, std::uint8_t& target) {
  log_.Line(text::kLogLoadSwitch, text::kLogLoadSwitchIn);
  // Only ON or OFF is accepted; anything else leaves the target and the flag unchanged.
  if (!TokenIs("ON") && !TokenIs("OFF")) return false;
  target = TokenIs("ON") ? 1 : 0;
  SetFlag(index, true);
  log_.Line(text::kLogLoadSwitchOk, Token());
  return true;
}

std::string ParReader::RestOfLine() {
  // A token that ended its line leaves nothing: the next line is read for
  // keywords again.
  if (separator_ != ' ' && separator_ != '\t') return {};
  std::string rest;
  int c = source_.Peek();
  while (c >= 0 && c != '\r' && c != '\n') {
    // Characters past 255 are consumed but not kept.
    if (rest.size() < kMaxTokenLength) rest.push_back(static_cast<char>(c));
    source_.Get();
    c = source_.Peek();
  }
  // Consumes one line end, whether CR, CRLF or LF.
  if (c == '\r') {
    source_.Get();
    if (source_.Peek() == '\n') source_.Get();
  } else if (c == '\n') {
    source_.Get();
  }
  // Marks the line as ended, so a second call returns nothing.
  separator_ = '\n';
  return rest;
}

bool ParReader::LoadString(int index, std::string& target, bool keepCase) {
  // NONE sets an empty value and counts as given.
  if (TokenIs("NONE")) {
    target.clear();
    SetFlag(index, true);
    return true;
  }
  // Without keepCase the token is used in compare form (upper-cased and cut). The rest of the line
  // is appended as written either way.
  std::string value = keepCase ? std::string(rawToken_.view()) : std::string(Token());
  value += RestOfLine();
  // The value is cut to 255 characters before decoding, so a $hh code split by the cut fails the
  // decode.
  if (value.size() > kMaxTokenLength) value.resize(kMaxTokenLength);
  log_.Line(text::kLogLoadString, value);
  auto decoded = DecodeTextValue(value);
  if (!decoded) return false;
  target = std::move(*decoded);
  SetFlag(index, true);
  return true;
}

}  // namespace qz
