# Nested numeric loops: the sum of (i * j) mod 7 for i in 0 .. 9999 and j in 0 .. 999.
def main():
    total = 0
    for i in range(10000):
        for j in range(1000):
            total = total + (i * j) % 7
    print(total)


main()
