brivane_bench(linear_commands brivane::engine)
