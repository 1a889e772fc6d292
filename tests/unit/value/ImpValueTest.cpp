#include <gtest/gtest.h>

#include "ImpValue.h"

TEST(ImpValue, KindsAreDistinct) {
  EXPECT_TRUE(ImpValue().isEmpty());
  EXPECT_TRUE(ImpValue::null().isNull());
  EXPECT_FALSE(ImpValue::null().identical(ImpValue()));
  EXPECT_FALSE(ImpValue::fromText(QString()).identical(ImpValue::null()));
  EXPECT_TRUE(ImpValue::fromInt32(3).identical(ImpValue::fromInt32(3)));
  EXPECT_FALSE(ImpValue::fromInt32(3).identical(ImpValue::fromInt64(3)));
  EXPECT_DOUBLE_EQ(ImpValue::fromCurrencyRaw(15000).asDouble(), 1.5);
}
