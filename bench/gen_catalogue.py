#!/usr/bin/env python3
"""Writes a catalogue reply of MODELS models with BUILDS builds each to stdout."""
import json
import sys

MODELS = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
BUILDS = int(sys.argv[2]) if len(sys.argv) > 2 else 5

CHIPS = ["Qualcomm QCS8550", "Qualcomm QCS6490", "Qualcomm SA8295P", "Rockchip RK3588", "MediaTek Genio 1200"]
PRECISIONS = ["FP16", "INT8", "W8A16", "FP32", "W4A16"]
BACKENDS = ["QNN2.23", "QNN2.26", "SNPE2.18", "RKNN1.6", "NeuroPilot7"]


def build(model_id, k):
    return {
        "backend_id": k + 1,
        "backend_name": BACKENDS[(model_id + k) % len(BACKENDS)],
        "device_id": 100 + k,
        "device_name": "Reference Board %d" % k,
        "download_count": None if k == 0 else model_id * 7 + k,
        "model_id": model_id,
        "performance_reference_id": model_id * 10 + k,
        "precision_id": k % len(PRECISIONS) + 1,
        "precision_name": PRECISIONS[k % len(PRECISIONS)],
        "soc_id": (model_id + k) % len(CHIPS) + 1,
        "soc_name": CHIPS[(model_id + k) % len(CHIPS)],
        "view_count": model_id * 13 + k,
    }


def model(i):
    return {
        "id": i,
        "model_name": "Model-%05d-%s" % (i, "x" * (i % 23)),
        "model_name_zh": "模型%d" % i,
        "model_domains": [{"id": 1 + i % 4, "name": "Computer Vision", "name_zh": "计算机视觉"}],
        "model_type_subclass_id": 3,
        "model_type_subclass_name": "Object Detection",
        "model_type_subclass_name_zh": "目标检测",
        "model_type_id": 1,
        "model_type_name": "Vision",
        "model_type_name_zh": "视觉",
        "description": "A generated model used to measure how the client copes with a large catalogue, number %d." % i,
        "description_zh": "用于测试的生成模型 %d" % i,
        "developing": i % 5 == 0,
        "update_time": "2024-05-%02d 12:00:00" % (1 + i % 28),
        "performance_reference_info": [build(i, k) for k in range(BUILDS)],
        "is_llm": False,
    }


reply = {
    "code": 200,
    "msg": "",
    "message": "success",
    "data": {"pages": 1, "total": MODELS, "models": [model(i) for i in range(MODELS)]},
}
json.dump(reply, sys.stdout, ensure_ascii=False, separators=(",", ":"))
