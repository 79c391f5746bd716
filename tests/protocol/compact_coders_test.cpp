/*
 * Checks how prices are packed into whole points for ticks and bars, and how instruments are
 * packed into a fixed record. A coder multiplies prices by its multiplier, rounds them and writes
 * a short or a long record; a second coder with the same multiplier divides them back. SetValues
 * comes first, and the write then says whether the record can hold the values.
 */
#include "protocol/compact_coders.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(CompactCoders, RoundsHalfUp) {
  struct Case {
    // 28.999999999999996 is what 0.29 * 100 gives in doubles, so a price just below a whole number
    // must still reach it.
    double x;
    std::int64_t rounded;
  } cases[] = {{2.5, 3}, {2.4999, 2}, {12344.999999, 12345}, {28.999999999999996, 29}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(RoundHalfUp(c.x), c.rounded) << c.x;
}

TEST(CompactCoders, TickPointsFromThePipSize) {
  InstrumentRecord eur;
  eur.id = 1;
  eur.pips = 0.0001;
  TickCoder coder(eur);
  // The multiplier is 1 / 0.0001 = 10000.
  EXPECT_EQ(coder.GetMultiplier(), 10000);
  ASSERT_TRUE(coder.SetValues(1, 45000.5, 1.2345, 1.2348));
  ShortTickRecord tick{};
  ASSERT_TRUE(coder.WriteShort(tick));
  EXPECT_EQ(tick.instrumentId, 1);
  EXPECT_EQ(+tick.bidPoints, 12345);  // + copies the packed fields
  // The spread is stored instead of the ask: 12348 - 12345 = 3. The reader adds it to the bid to
  // get 1.2348 back.
  EXPECT_EQ(tick.spreadPoints, 3);
  EXPECT_EQ(+tick.time, 45000.5);

  TickCoder reader(eur);
  ASSERT_TRUE(reader.ReadShort(tick));
  EXPECT_DOUBLE_EQ(reader.GetBid(), 1.2345);
  EXPECT_DOUBLE_EQ(reader.GetAsk(), 1.2348);
  EXPECT_FALSE(coder.SetValues(2, 0, 1, 1)) << "another instrument";
}

TEST(CompactCoders, TickFormsRefuseWhatTheyCannotHold) {
  struct Case {
    const char* name;
    std::int32_t id;
    double bid, ask;
    bool shortForm, longForm;
  } cases[] = {
      {"fits both", 5, 6.5000, 6.5002, true, true},
      {"bid points 65001", 5, 6.5001, 6.5002, false, true},
      {"spread 256", 5, 1.0, 1.0256, false, true},
      {"spread 65001", 5, 1.0, 7.5001, false, false},
      {"ask below bid", 5, 1.0002, 1.0, false, false},
      {"id 300", 300, 1.0, 1.0001, false, false},
      {"no bid", 5, 0, 1.0, false, false},
  };
  for (const Case& c : cases) {
    TickCoder coder;
    // A coder made without an instrument takes the multiplier here. Bad values are accepted at
    // this point and refused by the writes.
    ASSERT_TRUE(coder.SetValues(c.id, 45000, c.bid, c.ask, 10000));
    ShortTickRecord s{};
    LongTickRecord l{};
    EXPECT_EQ(coder.WriteShort(s), c.shortForm) << c.name;
    EXPECT_EQ(coder.WriteLong(l), c.longForm) << c.name;
  }
}

TEST(CompactCoders, BadInstrumentsAndMultipliersThrow) {
  InstrumentRecord noPips;
  noPips.id = 1;
  EXPECT_THROW(TickCoder{noPips}, std::invalid_argument);
  InstrumentRecord noId;
  noId.pips = 0.01;
  EXPECT_THROW(TickCoder{noId}, std::invalid_argument);
  EXPECT_THROW(BarCoder{0}, std::invalid_argument);
}

TEST(CompactCoders, BarPricesAreRoundedNotTruncated) {
  BarCoder coder(100);
  coder.SetValues(45000.25, 0.29, 0.57, 1.15, 0.01, 42);
  ShortBarRecord bar{};
  ASSERT_TRUE(coder.WriteShort(bar));
  // Truncation would store 28.
  EXPECT_EQ(bar.open, 29);  // 0.29 * 100 is 28.999999999999996
  EXPECT_EQ(bar.close, 57);
  EXPECT_EQ(bar.high, 115);
  EXPECT_EQ(bar.low, 1);
  EXPECT_EQ(bar.volume, 42);

  BarCoder reader(100);
  reader.ReadShort(bar);
  EXPECT_DOUBLE_EQ(reader.GetOpen(), 0.29);
  EXPECT_EQ(reader.GetTime(), 45000.25);

  LongBarRecord big{};
  coder.SetValues(1, 40000000.0, 1, 1, 1, 7);
  EXPECT_TRUE(coder.WriteLong(big));
  // 40000000 * 100 is above the signed 32-bit range but within the unsigned one.
  EXPECT_EQ(big.open, 4000000000u);
  EXPECT_FALSE(coder.WriteShort(bar)) << "a price above 16 bits is refused, not wrapped";
  // The volume has 16 bits in the long form too, with 65535 as its largest value.
  coder.SetValues(1, 1, 1, 1, 1, 70000);
  EXPECT_FALSE(coder.WriteLong(big)) << "a volume above 16 bits is refused";
  coder.SetValues(1, 1, 0, 1, 1, 1);
  EXPECT_FALSE(coder.WriteLong(big)) << "a bar without a close is not valid";
}

TEST(CompactCoders, PackedInstrumentRecord) {
  InstrumentRecord in;
  in.id = 7;
  in.name = "Золото / GOLD long name";
  in.pips = 0.01;
  in.imm = 100;
  in.margin = 1000.5;
  in.plInv = 1;
  in.isFourByteRate = 1;
  const PackedInstrumentRecord packed = PackInstrument(in);
  EXPECT_EQ(sizeof packed, 68u);
  const InstrumentRecord out = UnpackInstrument(packed);
  // The cut counts windows-1251 bytes, where each Cyrillic letter is one, and not the bytes of the
  // text in memory.
  EXPECT_EQ(out.name, "Золото / GOLD long n") << "20 windows-1251 bytes";
  EXPECT_EQ(out.id, 7);
  EXPECT_EQ(out.margin, 1000.5);
  EXPECT_EQ(out.isFourByteRate, 1);
}
