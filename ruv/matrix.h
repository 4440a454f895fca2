/*
 * The product of two 4 x 4 matrices in storage order, for the core and the
 * drivers alike.
 */
#ifndef KVX_RUV_MATRIX_H
#define KVX_RUV_MATRIX_H

#include <algorithm>

/* r = a.b, r[4i + j] = sum over k of a[4i + k] b[4k + j], each sum taken in
 * S and stored as R; r may be a or b. */
template <typename S, typename A, typename B, typename R>
void ruv_matrix_product(const A a[16], const B b[16], R r[16])
{
    R t[16];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            S sum = 0;
            for (int k = 0; k < 4; k++)
                sum += static_cast<S>(a[4 * i + k]) * static_cast<S>(b[4 * k + j]);
            t[4 * i + j] = static_cast<R>(sum);
        }
    std::copy(t, t + 16, r);
}

#endif
