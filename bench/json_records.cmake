brivane_bench(json_records brivane::json)
