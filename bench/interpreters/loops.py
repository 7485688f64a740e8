# Nested numeric loops: the sum of (i * j) mod 7 for i in 0 .. 9999 and j in 0 .. 4999.
def main():
    total = 0
    for i in range(10000):
        for j in range(5000):
            total = total + (i * j) % 7
    print(total)


main()
