// The yardstick of quillmark-calc's start: a C++ program linked as it is that
// only prints a curve's 445 lines.
#include <iostream>

int main()
{
    std::cout << "point,frequency_hz,level_db\n";
    for (int a = 128; a <= 572; ++a)
        std::cout << a << ',' << 1000.0 + a << ',' << -12.345678901234567 << '\n';
}
