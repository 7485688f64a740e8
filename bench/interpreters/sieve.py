# Sieve of Eratosthenes over a list of 1000000 flags, five rounds: the number of primes below 1000000.
def main():
    n = 1000000
    flags = [False] * n
    count = 0
    for _ in range(5):
        for k in range(n):
            flags[k] = False
        count = 0
        i = 2
        while i < n:
            if not flags[i]:
                count = count + 1
                j = i * i
                while j < n:
                    flags[j] = True
                    j = j + i
            i = i + 1
    print(count)


main()
