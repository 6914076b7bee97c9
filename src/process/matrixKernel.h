// The dense products of the array operations, on row-major tables of 64-bit
// values. Each element of a product is summed in the order of its index
// (term 0 first), so blocked and plain loops give the same bits.
#pragma once

#include <cstdint>
#include <vector>

namespace mirvale::matrix {

// c (n x n) = p^T q for p and q of m rows and n columns:
// c[k][l] = sum over j of p[j][k] q[j][l]. With q == p only the blocks on
// and above the diagonal are computed and mirrored (the products commute,
// so the mirror is exact).
void transposedProduct(const double* p, const double* q, std::uint32_t m, std::uint32_t n, double* c);

// The same product written as rows[k][l] = c[k][l] / divisor into n rows
// of n values that lie anywhere (the FIDs of a set).
void transposedProduct(const double* p, const double* q, std::uint32_t m, std::uint32_t n, double* const* rows,
                       double divisor);

// c (n x n) = a b for square tables: c[i][j] = sum over k of a[i][k] b[k][j].
void product(const double* a, const double* b, std::uint32_t n, double* c);

}  // namespace mirvale::matrix
