;; Integer and float loops over locals: the dispatch of short instructions.
(module
  (func (export "run") (result i64) (local $i i32) (local $acc i64) (local $x f64)
    (loop $l
      (local.set $acc (i64.add (local.get $acc)
        (i64.extend_i32_u (i32.xor (local.get $i) (i32.shl (local.get $i) (i32.const 3))))))
      (local.set $x (f64.add (local.get $x) (f64.convert_i32_u (i32.and (local.get $i) (i32.const 255)))))
      (local.set $i (i32.add (local.get $i) (i32.const 1)))
      (br_if $l (i32.lt_u (local.get $i) (i32.const 3000000))))
    (i64.add (local.get $acc) (i64.trunc_f64_u (local.get $x)))))
