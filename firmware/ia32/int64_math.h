/* 64-bit division cores behind the compiler support routines of the IA32 image. */
#pragma once
#ifdef __cplusplus
extern "C" {
#endif
/* Quotient of Dividend / Divisor, truncated; the remainder goes to *Remainder
 * when it is not NULL. Division by zero gives all ones and the dividend as remainder. */
unsigned long long FwDivU64(unsigned long long Dividend, unsigned long long Divisor,
                            unsigned long long* Remainder);
/* Signed division truncating toward zero; the remainder takes the dividend's sign. */
long long FwDivS64(long long Dividend, long long Divisor, long long* Remainder);
#ifdef __cplusplus
}
#endif
